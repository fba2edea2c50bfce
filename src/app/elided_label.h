#pragma once

#include <QLabel>

namespace tavrel {

// A one-line label that cuts a text too long for it in the middle with "…",
// so a path keeps its start and its file name, and shows it whole in its
// tooltip. text() is always the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    // What fits the label's width now.
    QString shown_text() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavrel
