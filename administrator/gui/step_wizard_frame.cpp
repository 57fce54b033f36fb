#include "administrator/gui/step_wizard_frame.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "administrator/core/admin_texts.h"
#include "common/core/platform.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
constexpr const char* kHeaderPicture = "WizardHeader";

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kSilver(0xc0, 0xc0, 0xc0);

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 8;
}  // namespace

StepWizardFrame::StepWizardFrame(Platform& platform, std::string formKey, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      platform_(platform),
      formKey_(std::move(formKey)) {
    HalvoraInitPictures();
    setAttribute(Qt::WA_DeleteOnClose);  // FormClose: the window frees itself
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(QIcon(HalvoraPicturePath("AppIcon")));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, kClientWidth, kHeaderHeight);
    Panel2->setAutoFillBackground(true);
    QPalette band = Panel2->palette();
    band.setColor(QPalette::Window, kNavy);
    Panel2->setPalette(band);

    QPixmap header(HalvoraPicturePath(kHeaderPicture));
    const int pictureSize = kHeaderHeight - 2 * 4;
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(kClientWidth - kMargin - pictureSize, 4, pictureSize, pictureSize);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(header.isNull() ? header
                                      : header.scaled(pictureSize, pictureSize, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));

    const int textWidth = kClientWidth - 3 * kMargin - pictureSize - 16;
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 6, textWidth, 18);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);

    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(28, 24, textWidth - 12, kHeaderHeight - 24 - 2);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette silver = Label2->palette();
    silver.setColor(QPalette::WindowText, kSilver);
    Label2->setPalette(silver);

    const int buttonTop = kClientHeight - kMargin - kButtonHeight;
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(0, kHeaderHeight + kPageHeight, kClientWidth,
                        buttonTop - kHeaderHeight - kPageHeight - kMargin / 2);

    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(kClientWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth,
                         kButtonHeight);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(Button2->x() - 6 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    // Enter in an edit box must not move the wizard on by itself.
    for (QPushButton* button : {Button1, Button2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, &StepWizardFrame::Step_Back);
    connect(Button2, &QPushButton::clicked, this, &StepWizardFrame::Step_Next);
}

QWidget* StepWizardFrame::AddStep() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Step_%1_Panel").arg(panels_.size() + 1));
    panel->setGeometry(0, kHeaderHeight, kClientWidth, kPageHeight);
    SetActive(panel, false);
    panels_.push_back(panel);
    return panel;
}

QTextBrowser* StepWizardFrame::AddPageStep(const QString& browserName) {
    QWidget* panel = AddStep();
    auto* view = new QTextBrowser(panel);
    view->setObjectName(browserName);
    // Pages may link to each other; anything that is not a local file is
    // handed to the desktop instead of being shown here.
    view->setOpenLinks(false);
    connect(view, &QTextBrowser::anchorClicked, this, [this, view](const QUrl& url) {
        QUrl target = view->source().resolved(url);
        if (target.isLocalFile()) {
            view->setSource(target);
        } else {
            platform_.OpenDocument(target.toString().toStdString());
        }
    });
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin / 2);
    layout->addWidget(view);
    return view;
}

QWidget* StepWizardFrame::StepPanel(int step) const {
    return step >= 1 && step <= StepCount() ? panels_[static_cast<size_t>(step - 1)] : nullptr;
}

void StepWizardFrame::StartNew() { exec(); }

void StepWizardFrame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void StepWizardFrame::FormShow() {
    setWindowTitle(FormText("TITLE"));
    Button1->setText(FormText("BUTTON_1"));
    Button2->setText(FormText("BUTTON_2"));
    for (QWidget* panel : panels_) SetActive(panel, false);
    step_ = 1;
    SetActive(StepPanel(1), true);
    SetHeaderTexts(1);
    Button1->setEnabled(false);
    Button2->setEnabled(true);
    if (QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    ShowingForm();
}

void StepWizardFrame::Step_Next() {
    if (step_ >= StepCount()) {
        close();
        return;
    }
    const int next = step_ + 1;
    if (!MayEnterStep(next)) return;
    MoveTo(next);
    if (next < StepCount()) {
        Button1->setEnabled(true);
        EnteredStep(next, true);
        return;
    }
    Button1->setEnabled(false);
    Button2->setText(FormText("BUTTON_DONE"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnteredStep(next, true);
    QApplication::restoreOverrideCursor();
}

void StepWizardFrame::Step_Back() {
    // Back is disabled on the first and on the last step.
    if (step_ <= 1 || step_ >= StepCount()) return;
    const int previous = step_ - 1;
    MoveTo(previous);
    Button1->setEnabled(previous > 1);
    EnteredStep(previous, false);
}

bool StepWizardFrame::MayEnterStep(int) { return true; }

void StepWizardFrame::EnteredStep(int, bool) {}

void StepWizardFrame::MoveTo(int step) {
    SetActive(StepPanel(step_), false);
    step_ = step;
    SetActive(StepPanel(step_), true);
    SetHeaderTexts(step_);
}

void StepWizardFrame::SetHeaderTexts(int step) {
    const std::string number = std::to_string(step);
    Label1->setText(FormText("LABEL_1_STEP_" + number));
    Label2->setText(FormText("LABEL_2_STEP_" + number));
}

void StepWizardFrame::SetActive(QWidget* panel, bool active) {
    if (panel == nullptr) return;
    panel->setVisible(active);
    panel->setEnabled(active);
}

void StepWizardFrame::BeepAndTell(const std::string& key) {
    platform_.Beep();
    MessageBoxes::Information(this, Text(key));
}

bool StepWizardFrame::Refuse(const std::string& key) {
    BeepAndTell(key);
    return false;
}

void StepWizardFrame::ShowPage(QTextBrowser* view, const std::string& helpPage) {
    view->setSource(QUrl::fromLocalFile(
        MessageBoxes::FromLocal(HelpPagePath(platform_.ProgramFolder(), helpPage))));
}

QString StepWizardFrame::Text(const std::string& key) {
    return MessageBoxes::FromLocal(AdminText(key));
}

QString StepWizardFrame::FormText(const std::string& suffix) const {
    return Text(formKey_ + "_" + suffix);
}

}  // namespace halvora::admin
