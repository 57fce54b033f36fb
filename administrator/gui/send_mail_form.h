#pragma once
// The counter e-mail wizard: four steps on the shared frame. Step 2 names the
// counter (totals) file; entering step 3 sets it aside under a dated name
// (under the totals lock) and hands that copy to the mail program; when the
// mail program does not take it, its counts are put back. So the mail holds
// exactly what was set aside: no count is dropped unsent or sent twice.

#include <memory>
#include <optional>
#include <string>

#include "administrator/core/totals_lock.h"
#include "administrator/gui/step_wizard_frame.h"
#include "common/core/clock.h"
#include "common/core/mail.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace halvora::admin {

class TSendMail_Form : public StepWizardFrame {
    Q_OBJECT

public:
    // clock gives the date of the set-aside copy's name (the system clock
    // when none is given).
    explicit TSendMail_Form(Platform& platform, QWidget* parent = nullptr,
                            const Clock* clock = nullptr);

    // Builds the counter mail from the current page 2 and hands it to the
    // platform's mail program.
    void SendMail();
    void BrowseClick();

    // What the last SendMail gave; empty before the first.
    std::optional<MailHandOver> LastHandOver() const { return handOver_; }

    QTextBrowser* WebBrowser_Step_1;
    QLabel* Label_1_Step_2;
    QLineEdit* Edit_1_Step_2;
    QToolButton* FileOpenButton_1_Step_2;
    QCheckBox* CheckBox_1_Step_2;
    QLabel* Label_2_Step_2;
    QLabel* Image_Step_2;
    QTextBrowser* WebBrowser_Step_3;
    QTextBrowser* WebBrowser_Step_4;

protected:
    void ShowingForm() override;
    bool MayEnterStep(int step) override;
    void EnteredStep(int step, bool forward) override;
    // The totals lock taken before the mailed file is moved aside.
    virtual std::unique_ptr<TotalsLock> MakeTotalsLock();

private:
    void BuildStep2(QWidget* panel);
    // Shows a page with %COUNTER_FILE%, %COUNTER_ADDRESS%, %NOTE_TEXT% and
    // %SENT_COPY% filled in, so it can say exactly which file and which mailbox.
    void ShowFilledPage(QTextBrowser* view, const char* page, const std::string& sentCopy = {});
    std::string CounterFilePath() const;

    SystemClock systemClock_;
    const Clock& clock_;
    std::optional<MailHandOver> handOver_;
    std::string sentFile_;
    // The file chosen on step 2, and the copy of it set aside for the mail.
    std::string chosenFile_;
    std::string asideCopy_;
};

}  // namespace halvora::admin
