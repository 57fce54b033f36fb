/*
 * Merges three sources into TerminationRequested: the termination pipe, read through a socket
 * notifier, the session manager's commit request, and the application's aboutToQuit. The
 * application object must exist before an instance is built, since the last two are connected only
 * if it is found. One ending may be reported more than once, so receivers have to bear repeats.
 */
#include "runtime/gui/termination_signals.h"

#include <QGuiApplication>
#include <QSocketNotifier>

namespace halvora {

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Remembers who installed the pipe, so that the destructor leaves one installed by the program
    // in place.
    if (!TerminationPipe::Installed()) installedHere_ = TerminationPipe::Install();
    if (TerminationPipe::Installed()) {
        notifier_ = new QSocketNotifier(TerminationPipe::ReadEnd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::ReadPipe);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this] {
            // Marked before the signal goes out, so a receiver that checks Requested() already
            // sees true.
            TerminationPipe::MarkRequested();
            emit TerminationRequested(0);
        });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            TerminationPipe::MarkRequested();
            emit TerminationRequested(0);
        });
    }
}

TerminationSignals::~TerminationSignals() {
    // Deleted by hand because ~QObject would free this child only after the pipe it watches was
    // uninstalled.
    delete notifier_;
    if (installedHere_) TerminationPipe::Uninstall();
}

void TerminationSignals::ReadPipe() {
    for (int signalNumber : TerminationPipe::TakeSignals()) emit TerminationRequested(signalNumber);
}

}  // namespace halvora
