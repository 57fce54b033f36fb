#pragma once
// What the counter e-mail wizard reads from the language file, and the pages
// it shows.

#include <string>
#include <vector>

namespace halvora::admin {

inline constexpr int kSendMailSteps = 4;

// Pages of the help folder, by step and outcome.
inline constexpr const char* kMailIntroPage = "Messages/mail_1.htm";
inline constexpr const char* kMailHandedOverPage = "Messages/mail_2.htm";
inline constexpr const char* kMailNotHandedOverPage = "Messages/mail_failed.htm";
inline constexpr const char* kMailSetAsidePage = "Messages/mail_3.htm";
inline constexpr const char* kMailKeptPage = "Messages/mail_kept.htm";

// The keys of section ADMINISTRATOR that the wizard reads.
std::vector<std::string> SendMailKeys();

}  // namespace halvora::admin
