#pragma once
// Identity of the plug-in's two classes as the factory registers them and as
// the processor names its controller. Class ids are in the SDK's four-word
// notation; the SDK turns them into the 16-byte id in its Windows-compatible
// byte order.
#include "pluginterfaces/base/funknown.h"
#include "sv_version.h"

inline const Steinberg::FUID kSVProcessorUID(0x536F7672, 0x69746132, 0x4E27B6D3, 0x91C05FA8);
inline const Steinberg::FUID kSVControllerUID(0x536F7672, 0x69746132, 0x2D8F1C64, 0xB7E3904A);

constexpr char kSVVendor[] = "Yarbo";
constexpr char kSVVendorUrl[] = "";
constexpr char kSVVendorEmail[] = "";
constexpr char kSVProcessorName[] = "Sovrita";
constexpr char kSVControllerName[] = "Sovrita Controller";
constexpr char kSVProcessorSubCategories[] = "Fx|Pitch Shift";
constexpr char kSVVersion[] = SV_VERSION;
// The SDK version the classes declare to hosts.
constexpr char kSVSdkVersion[] = "VST 3.8.1";

// The processor/controller message that carries the "Low Latency" switch.
constexpr char kLowLatencyMessageId[] = "lowlat";
constexpr char kLowLatencyAttribute[] = "on";
