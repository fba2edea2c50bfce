/*
 * Keeps the whole text in the label and works out the cut form anew at each paint from the width
 * of that moment, so a resize leaves nothing to update.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace tavrel {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Ignored lets a layout disregard the width of the whole text, which would otherwise stretch
    // the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString& text)
{
    setText(text);
    setToolTip(text.isEmpty() ? QString() : "<p style=\"white-space:pre\">" + text.toHtmlEscaped() + "</p>");
}

QString ElidedLabel::shown_text() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Any width will do: the text is cut to fit.
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shown_text(), foregroundRole());
}

}  // namespace tavrel
