#pragma once
// TNewScript_Form, the script editor: a list of jobs, the fields of one job
// and the commands to add, remove, save. The main window creates a fresh one
// for every use and calls StartNew or StartOpen; it frees itself on closing.
// Reading, writing and checking jobs are the core's (script_reader.h,
// script_writer.h, job_check.h); this window holds the jobs and shows them.

#include <QDialog>
#include <vector>

#include "administrator/core/script_editor_texts.h"
#include "administrator/core/script_job.h"
#include "common/core/platform.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace halvora::admin {

class TNewScript_Form : public QDialog {
    Q_OBJECT

public:
    explicit TNewScript_Form(Platform& platform, QWidget* parent = nullptr);

    // An empty script, shown modally; returns when the window has closed
    // (the window is gone by then).
    void StartNew();
    // A script file chosen by the user, shown modally. When the user cancels
    // the file dialog, or the file cannot be read, the window is released
    // without being shown.
    void StartOpen();

    // The two halves of the start routines, for tests that drive the window
    // without a modal loop: prepare, then show() instead of the modal run.
    void PrepareNew();
    bool PrepareOpen();

    // Event handlers.
    void FormShow();
    void AddRemoveClick(QObject* sender);
    void GetPopupMenu();
    void ListViewDblClick();
    void RadioButtonClick();
    void Button6Click();
    void InsertComputerName();
    void BrowseClick(QObject* sender);
    void SaveClick();
    void HelpClick();

    // The jobs of the list, in its order.
    const std::vector<ScriptJob>& Jobs() const { return jobs_; }

    QFrame* Panel2;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QTreeWidget* ListView;
    QLabel* Label3;
    QLineEdit* Edit1;
    QToolButton* TransparentButton1;
    QLabel* Label4;
    QLineEdit* Edit2;
    QToolButton* TransparentButton2;
    QCheckBox* CheckBox1;
    QLabel* Label5;
    QLineEdit* Edit3;
    QToolButton* TransparentButton3;
    QFrame* Panel1;
    QLabel* Label6;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QLabel* Label7;
    QLineEdit* Edit4;
    QPushButton* Button6;
    QFrame* Panel3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QMenu* PopupMenu;
    QAction* PopupBACKUP;
    QAction* PopupSYNC;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void Clear();
    // Adds the job of the fields as a backup or synchronise job, after the
    // checks of job_check.h.
    void AddJob(bool sync);
    void AppendRow(const ScriptJob& job);
    void ShowRow(QTreeWidgetItem* item, const ScriptJob& job);
    // The in-place edit of a source cell, checked like a new job.
    void SourceEdited(QTreeWidgetItem* item, int column);
    // True when the job may be added (refusal and questions answered).
    bool Acceptable(const ScriptJob& job);
    // False when the job would let a synchronising job delete another job's
    // backup and the user did not confirm it.
    bool MayShareDestination(const ScriptJob& job);
    ScriptJob JobOfFields(bool sync) const;
    FilterChoice Choice() const;
    void UpdateSaveEnabled();
    void Warn(const QString& text);

    Platform& platform_;
    EditorTexts texts_;
    std::vector<ScriptJob> jobs_;
    bool shown_ = false;
    bool showingRow_ = false;
    QString lastSaveName_;  // proposed by the next save of this window
    QString lastFolder_;    // where the folder dialog starts
};

}  // namespace halvora::admin
