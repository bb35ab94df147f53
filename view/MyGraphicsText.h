#pragma once
#include <QGraphicsTextItem>

// A text item of the viewer's scene without behaviour of its own.
class MyGraphicsText : public QGraphicsTextItem
{
public:
    MyGraphicsText() : QGraphicsTextItem(nullptr) {}
    ~MyGraphicsText() override = default;
};
