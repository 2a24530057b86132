/*
 * Keeps one radio button per item and gives it its list position as id in an exclusive button
 * group, so a caller's index, the checked id and the place in buttons_ are one number. setItems
 * rebuilds the buttons and places them, and a resize places them again. A click reaches OnClick
 * through the group's idClicked signal, which setItemIndex does not cause.
 */
#include "app/TRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), group_(new QButtonGroup(this))
{
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick)
            OnClick(this);
    });
}

void TRadioGroup::setItems(const QStringList &items)
{
    // A deleted button leaves the group by itself, so the ids from 0 up are free again. No item is
    // selected afterwards.
    qDeleteAll(buttons_);
    buttons_.clear();
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) {
        auto *b = new QRadioButton(items_.at(i), this);
        b->setObjectName(objectName() + QStringLiteral("_item%1").arg(i));
        group_->addButton(b, i);
        buttons_.append(b);
        b->show();
    }
    layoutButtons();
}

void TRadioGroup::setItemTexts(const QStringList &texts)
{
    for (int i = 0; i < buttons_.size() && i < texts.size(); ++i) {
        items_[i] = texts.at(i);
        buttons_.at(i)->setText(texts.at(i));
    }
}

int TRadioGroup::itemIndex() const
{
    return group_->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < buttons_.size()) {
        buttons_.at(index)->setChecked(true);
        return;
    }
    // No selection: an exclusive group would refuse to uncheck.
    if (QAbstractButton *b = group_->checkedButton()) {
        group_->setExclusive(false);
        b->setChecked(false);
        group_->setExclusive(true);
    }
}

QRadioButton *TRadioGroup::button(int index) const
{
    return index >= 0 && index < buttons_.size() ? buttons_.at(index) : nullptr;
}

void TRadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    layoutButtons();
}

void TRadioGroup::layoutButtons()
{
    if (buttons_.isEmpty())
        return;
    // Spread the items evenly below the title, as a VCL radio group does.
    const int top = 18;
    const int left = 8;
    const int avail = qMax(1, height() - top - 4);
    // Example: height 100 and three items give avail 78 and step 26, so the tops are 18, 44 and
    // 70, each button 20 high.
    const int step = avail / int(buttons_.size());
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_.at(i)->setGeometry(left, top + i * step, width() - left - 4, qMin(step, 20));
}
