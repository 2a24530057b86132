// A radio group: a titled box of exclusive choices addressed by index.
#pragma once

#include <QGroupBox>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    // New texts for the items there are (a language change): the choice stays.
    void setItemTexts(const QStringList &texts);
    QStringList items() const { return items_; }

    // -1 when no item is selected.
    int itemIndex() const;
    void setItemIndex(int index);

    QRadioButton *button(int index) const;

    // Called when the user picks an item.
    std::function<void(TRadioGroup *sender)> OnClick;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    QStringList items_;
    QButtonGroup *group_;
    QList<QRadioButton *> buttons_;
};
