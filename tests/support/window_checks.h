#pragma once
// Checks that hold for every window of the three programs, shared by their
// window tests: every text is whole, every access key unique, every control a
// keyboard or a screen reader reaches has a name. Each returns what breaks
// the rule, described for the failure message; empty when nothing does.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QStringList>
#include <QWidget>

#include "common/gui/access_keys.h"

namespace halvora::test {

inline QString Describe(const QWidget* widget) {
    return widget->objectName() + QStringLiteral(" (") +
           QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(")");
}

inline QString CaptionOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return QString();
}

// Labels, buttons, check boxes and radio buttons now shown in the window that
// need more room than they have: wrapped text taller than the label, or a
// one-line text (with the button's picture and frame) wider or taller.
inline QStringList CutTexts(QWidget* window) {
    QStringList cut;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || CaptionOf(widget).isEmpty()) continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        const QSize has = widget->size();
        if (label != nullptr && label->wordWrap()) {
            const int needs = label->heightForWidth(has.width());
            if (needs > has.height()) {
                cut << QStringLiteral("%1 needs %2 px of height at width %3, has %4")
                           .arg(Describe(widget))
                           .arg(needs)
                           .arg(has.width())
                           .arg(has.height());
            }
            continue;
        }
        if (label == nullptr && qobject_cast<const QAbstractButton*>(widget) == nullptr) continue;
        const QSize needs = widget->sizeHint();
        if (needs.width() > has.width() || needs.height() > has.height()) {
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(Describe(widget), CaptionOf(widget))
                       .arg(needs.width())
                       .arg(needs.height())
                       .arg(has.width())
                       .arg(has.height());
        }
    }
    return cut;
}

// Access keys shown in the window at once that are given twice, and the
// captions (buttons, check boxes, radio buttons, labels of a field) without one.
struct AccessKeyProblems {
    QStringList Twice;
    QStringList Missing;
};

inline AccessKeyProblems CheckAccessKeys(QWidget* window) {
    AccessKeyProblems problems;
    QMap<QChar, QString> taken;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        const bool labelsAField = label != nullptr && label->buddy() != nullptr;
        const bool button = qobject_cast<const QAbstractButton*>(widget) != nullptr;
        const QString caption = CaptionOf(widget);
        if ((!labelsAField && !button) || caption.isEmpty()) continue;
        const QChar key = AccessKeyOf(caption);
        if (key.isNull()) {
            problems.Missing << Describe(widget) + QStringLiteral(" \"") + caption +
                                    QStringLiteral("\"");
            continue;
        }
        if (taken.contains(key)) {
            problems.Twice
                << QStringLiteral("%1: \"%2\" and \"%3\"").arg(key, taken.value(key), caption);
        } else {
            taken.insert(key, caption);
        }
    }
    return problems;
}

// The same for the entries of a menu.
inline AccessKeyProblems CheckAccessKeys(const QMenu* menu) {
    AccessKeyProblems problems;
    QMap<QChar, QString> taken;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const QChar key = AccessKeyOf(action->text());
        if (key.isNull()) {
            problems.Missing << action->text();
        } else if (taken.contains(key)) {
            problems.Twice << QStringLiteral("%1: \"%2\" and \"%3\"")
                                  .arg(key, taken.value(key), action->text());
        } else {
            taken.insert(key, action->text());
        }
    }
    return problems;
}

// Walks the window's accessible tree as a screen reader does and lists every
// shown control that takes keyboard focus but has no name to be read out.
inline QStringList UnnamedFocusable(QWidget* window) {
    QStringList unnamed;
    QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeFirst();
        if (node == nullptr || !node->isValid()) continue;
        const QAccessible::State state = node->state();
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (state.focusable && !state.invisible && widget != nullptr && widget->isVisible() &&
            node->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed << Describe(widget);
        }
        // The cells of lists are the list's own content, not controls.
        if (node->role() == QAccessible::List || node->role() == QAccessible::Table ||
            node->role() == QAccessible::Tree) {
            continue;
        }
        for (int i = 0; i < node->childCount(); ++i) pending << node->child(i);
    }
    return unnamed;
}

// Sets the font every window made from now on starts from.
inline void UseFontSize(int points) {
    QFont font = QApplication::font();
    font.setPointSize(points);
    QApplication::setFont(font);
}

}  // namespace halvora::test
