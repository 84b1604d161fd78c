// The dancer window on platforms without a window of their own yet: the
// object keeps its source and never opens, so the editor's dancer control
// stays off.
#include "plugin/vst3/dancer/dancer_window.h"

using namespace sv;

struct DancerWindow::Impl {
  const sv::ParamSource* source = nullptr;
};

DancerWindow::DancerWindow() : impl_(std::make_unique<Impl>()) {}

DancerWindow::~DancerWindow() = default;

void DancerWindow::setSource(const sv::ParamSource* source) { impl_->source = source; }

void DancerWindow::open(void* /*platformContext*/) {}

void DancerWindow::useRunLoop(void* /*platformContext*/) {}

void DancerWindow::close() {}

bool DancerWindow::isOpen() const { return false; }

void DancerWindow::holdClock(double /*atSeconds*/) {}

void DancerWindow::advanceClock(double /*seconds*/) {}

void DancerWindow::releaseClock() {}

std::uint64_t DancerWindow::frames() const { return 0; }
