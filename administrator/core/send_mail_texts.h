#pragma once
// The pages the counter e-mail wizard shows.

namespace halvora::admin {

// Pages of the help folder, by step and outcome.
inline constexpr const char* kMailIntroPage = "Messages/mail_1.htm";
inline constexpr const char* kMailHandedOverPage = "Messages/mail_2.htm";
inline constexpr const char* kMailNotHandedOverPage = "Messages/mail_failed.htm";
inline constexpr const char* kMailSetAsidePage = "Messages/mail_3.htm";
inline constexpr const char* kMailKeptPage = "Messages/mail_kept.htm";

}  // namespace halvora::admin
