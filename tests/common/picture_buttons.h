#pragma once
// Window tests of every program: the buttons that show only a picture. A
// screen reader has nothing to say about such a button but its accessible
// name, so each must have one, taken from the language file.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <map>

namespace halvora::test {

// Object name -> accessible name of every button under root that shows a
// picture and no text.
inline std::map<QString, QString> PictureOnlyButtons(const QWidget* root) {
    std::map<QString, QString> buttons;
    for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->icon().isNull() || !button->text().trimmed().isEmpty()) continue;
        buttons[button->objectName()] = button->accessibleName();
    }
    return buttons;
}

}  // namespace halvora::test
