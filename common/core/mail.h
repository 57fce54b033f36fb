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

// Copies the attachment into a new private folder (mode 0700) under tempRoot
// as AttachmentName; the copy's path, or an empty text on failure.
std::string CopyAttachmentPrivately(const MailMessage& message, const std::string& tempRoot);

// Hands the message to xdg-email (found through PATH) with an argument
// vector and waits at most `wait` for it: a mail program that stays open with
// its compose window counts as handed over once the wait is up.
MailHandOver SendWithXdgEmail(const MailMessage& message, const std::string& tempRoot,
                              std::chrono::milliseconds wait);

}  // namespace halvora
