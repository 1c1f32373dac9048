/*
 * Lays out a title at the top of an otherwise empty page; the stretch takes up the height left
 * below.
 */
#include "app/view/placeholder_page.h"

#include "kit/widgets/title_label.h"

#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &objectName, const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 20, 36, 20);
    layout->addWidget(new TitleLabel(title, this));
    layout->addStretch(1);
}
