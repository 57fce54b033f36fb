#pragma once
// A mail handed to the desktop's mail program for the user to send: one
// recipient and one attachment, shown to the recipient under its own name.

#include <chrono>
#include <string>
#include <vector>

namespace halvora {

struct MailMessage {
    std::string Subject;
    std::string NoteText;
    std::string RecipientName;
    std::string RecipientAddress;  // a plain address, name@host
    std::string AttachmentPath;    // the local file, any name
    std::string AttachmentName;    // the name the recipient sees
};

enum class MailHandOver {
    HandedOver,     // the mail program took the message
    NoMailProgram,  // there is none to start
    Failed,         // it ended with an error, or the attachment could not be prepared
};

// The argument vector of xdg-email (without the program name) for a message
// whose attachment was copied to attachmentCopy.
std::vector<std::string> XdgEmailArguments(const MailMessage& message,
                                           const std::string& attachmentCopy);

// The one folder of this user where the copy handed to the mail program
// waits: "$XDG_CACHE_HOME/halvora/counter-mail", else
// "~/.cache/halvora/counter-mail"; empty without a home.
std::string CounterMailFolder();

// Copies the attachment as AttachmentName into `folder` (made private,
// mode 0700, and only when it is this user's own folder), after clearing
// the copy of the previous mail from it: a mail program may read its
// attachment long after it was handed over, so each copy stays until the
// next mail, and never more than one. The copy's path, or an empty text.
std::string CopyAttachmentPrivately(const MailMessage& message, const std::string& folder);

// Hands the message to xdg-email (found through PATH) with an argument
// vector and waits at most `wait` for it: a mail program that stays open with
// its compose window counts as handed over once the wait is up.
MailHandOver SendWithXdgEmail(const MailMessage& message, const std::string& folder,
                              std::chrono::milliseconds wait);

}  // namespace halvora
