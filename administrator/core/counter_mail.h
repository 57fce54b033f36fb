#pragma once
// The counter e-mail: the totals file sent to the maker's counter mailbox,
// then moved aside so that its counts start again without being lost.

#include <ctime>
#include <string>

#include "common/core/mail.h"

namespace halvora {

inline constexpr const char* kCounterMailSubject = "Halvora Counter file";
inline constexpr const char* kCounterRecipientName = "Halvora.lite";
inline constexpr const char* kCounterAttachmentName = "Halvora.lite.counter.txt";
inline constexpr const char* kCounterMailAddress = HALVORA_COUNTER_ADDRESS;

// The message for a counter file, with the SHOW_COMPANY choice in its text.
MailMessage CounterMailMessage(const std::string& counterFile, bool showCompany);

// A regular file (a link to one counts) that can be sent.
bool CounterFileExists(const std::string& counterFile);

// The name of the dated copy: "<file>.sent-YYYY-MM-DD" in local time, with
// "-2", "-3", ... added when a copy of that name exists already.
std::string DatedCopyPath(const std::string& counterFile, std::time_t now);

}  // namespace halvora
