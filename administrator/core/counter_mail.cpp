/*
 * Composes the counter mail, tells whether there is a file to send, and picks a free dated name
 * for setting it aside. Nothing here sends or renames: DatedCopyPath only looks, so the name it
 * returns can still be taken before the caller uses it.
 */
#include "administrator/core/counter_mail.h"

#include <filesystem>

namespace halvora {

MailMessage CounterMailMessage(const std::string& counterFile, bool showCompany) {
    MailMessage m;
    m.Subject = kCounterMailSubject;
    m.NoteText = showCompany ? "Halvora.lite.SHOW_COMPANY=TRUE" : "Halvora.lite.SHOW_COMPANY=FALSE";
    m.RecipientName = kCounterRecipientName;
    m.RecipientAddress = kCounterMailAddress;
    m.AttachmentPath = counterFile;
    m.AttachmentName = kCounterAttachmentName;
    return m;
}

bool CounterFileExists(const std::string& counterFile) {
    std::error_code ec;
    return !counterFile.empty() && std::filesystem::is_regular_file(counterFile, ec);
}

std::string DatedCopyPath(const std::string& counterFile, std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    // "YYYY-MM-DD" and its NUL need 11 bytes.
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::string base = counterFile + ".sent-" + date;
    std::string candidate = base;
    std::error_code ec;
    // A name that cannot be looked at is not taken; the rename then fails.
    for (int n = 2; n < 1000 && std::filesystem::symlink_status(candidate, ec).type() !=
                                    std::filesystem::file_type::not_found;
         ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    // When the numbers run out, the "-999" name is returned without having been looked up.
    return candidate;
}

}  // namespace halvora
