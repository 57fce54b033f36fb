#pragma once
// A label that answers a mouse click like a button: a picture or a link text
// that opens something. A click is a left press and a left release inside it.

#include <QLabel>

namespace halvora {

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

}  // namespace halvora
