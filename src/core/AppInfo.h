#pragma once

// Fixed facts about this release and its targets.
namespace AppInfo {

inline constexpr int kMajorVersion = 2026;
inline constexpr int kMinorVersion = 4;
inline constexpr int kBugVersion = 1;
inline constexpr int kStageCode = 3; // final release
inline constexpr int kNonReleaseVersion = 50; // shown as the build number
inline constexpr char kVersion[] = "2026.4.1";

inline constexpr char kProductName[] = "Vantrel";
inline constexpr char kMakerName[] = "Tervix";

// The Remote side of every test: a well-known public web site.
inline constexpr char kRemoteHost[] = "www.google.com";

} // namespace AppInfo
