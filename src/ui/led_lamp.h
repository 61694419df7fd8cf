// The connection lamp: a round lamp, green while lit, grey otherwise. Screen readers hear
// what it shows: the serial port open or closed, in the language of the moment.
#pragma once

#include <QWidget>

class LedLamp : public QWidget
{
    Q_OBJECT

public:
    explicit LedLamp(QWidget *parent = nullptr);
    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QSize sizeHint() const override { return {25, 25}; }
    // Names the state again in the language of now.
    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
};
