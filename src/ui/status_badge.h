// A clickable rounded badge with white bold text on a cyan fill, as wide as its text.
// The owner calls adjustSize() after changing the text; showing the badge does it too.
#pragma once

#include <QAbstractButton>

class StatusBadge : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kRadius = 10;
    static constexpr int kSpacing = 5;

    explicit StatusBadge(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
