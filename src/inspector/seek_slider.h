#pragma once

#include <QSlider>

namespace tavrel {

// The position slider of the player bar: a click on its groove puts the
// handle where the click was, as players do, instead of stepping a page
// towards it; the handle can be dragged from there at once.
class SeekSlider : public QSlider {
    Q_OBJECT

public:
    explicit SeekSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace tavrel
