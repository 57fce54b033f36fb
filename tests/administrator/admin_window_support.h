#pragma once
// Helpers of the Administrator's window tests.

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMetaProperty>
#include <QStringList>
#include <QWidget>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/input_boxes.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/admin_test_support.h"
#include "tests/support/event_loop_wait.h"

namespace halvora::admin::test {

using halvora::test::WaitFor;

namespace detail {

inline void TakeText(const QString& text, QStringList& found) {
    if (text.contains(QLatin1String(kMissingTextMark.data(),
                                    static_cast<qsizetype>(kMissingTextMark.size())))) {
        found << text;
    }
}

// Every text and text list an object shows through its properties: a
// label's or button's text, a caption, a tooltip, a placeholder, a title.
inline void TakeProperties(const QObject& object, QStringList& found) {
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QVariant value = meta->property(i).read(&object);
        if (value.typeId() == QMetaType::QString) TakeText(value.toString(), found);
        if (value.typeId() == QMetaType::QStringList) {
            for (const QString& text : value.toStringList()) TakeText(text, found);
        }
    }
}

inline void TakeModel(const QAbstractItemModel& model, const QModelIndex& parent,
                      QStringList& found) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex index = model.index(row, column, parent);
            TakeText(index.data(Qt::DisplayRole).toString(), found);
            TakeText(index.data(Qt::ToolTipRole).toString(), found);
            if (column == 0) TakeModel(model, index, found);
        }
    }
    if (!parent.isValid()) {
        for (int column = 0; column < model.columnCount(); ++column) {
            TakeText(model.headerData(column, Qt::Horizontal).toString(), found);
        }
    }
}

}  // namespace detail

// The texts that hold the missing-text mark among everything the program's
// windows show now (hidden wizard steps included: they exist from the
// start), every box, input box and file dialog shown since the test began.
inline QStringList MissingTextsShown() {
    QStringList found;
    for (QWidget* widget : QApplication::allWidgets()) {
        detail::TakeProperties(*widget, found);
        for (const QAction* action : widget->findChildren<QAction*>()) {
            detail::TakeProperties(*action, found);
        }
        if (const auto* view = qobject_cast<QAbstractItemView*>(widget);
            view != nullptr && view->model() != nullptr) {
            detail::TakeModel(*view->model(), QModelIndex(), found);
        }
    }
    for (const QString& text : MessageBoxes::ShownTexts() + MessageBoxes::ShownTitles()) {
        detail::TakeText(text, found);
    }
    for (const QString& prompt : InputBoxes::Prompts()) detail::TakeText(prompt, found);
    for (const FileDialogRequest& request : FileDialogs::Requests()) {
        detail::TakeText(request.title, found);
        detail::TakeText(request.filter, found);
    }
    found.removeDuplicates();
    return found;
}

}  // namespace halvora::admin::test
