/*
 * Builds the frame a gallery page stands on: a transparent, vertically scrolling column that opens
 * with a title. Derived constructors then call addExample, which appends a heading and a card in
 * call order. Both write to m_layout, and contentHeight reports what that column adds up to.
 */
#include "gallery/gallery_page.h"

#include "kit/fluent_font.h"
#include "kit/style_sheet_manager.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

GalleryPage::GalleryPage(const QString &title, const QString &objectName, QWidget *parent)
    : ScrollArea(parent),
      m_view(new QWidget(this)),
      m_layout(new QVBoxLayout(m_view))
{
    setObjectName(objectName);
    m_view->setObjectName(u"galleryView"_s);
    setWidget(m_view);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The id selector keeps the transparent background from cascading into the cards and controls
    // inside the column.
    m_view->setStyleSheet(u"#galleryView { background: transparent; }"_s);
    viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);

    m_layout->setContentsMargins(36, 24, 36, 36);
    m_layout->setSpacing(0);
    // Without this, a short page would spread its rows over the viewport's height.
    m_layout->setAlignment(Qt::AlignTop);
    auto *titleLabel = new QLabel(title, m_view);
    titleLabel->setObjectName(u"pageTitle"_s);
    titleLabel->setFont(FluentFont::font(FluentFont::Style::Title));
    setThemedStyleSheet(titleLabel, u"QLabel { color: @TextFillColorPrimary; background: transparent; }"_s);
    m_layout->addWidget(titleLabel);
    m_layout->addSpacing(24);
}

QWidget *GalleryPage::addExample(const QString &title, QWidget *widget)
{
    auto *titleLabel = new QLabel(title, m_view);
    titleLabel->setFont(FluentFont::font(FluentFont::Style::BodyStrong));
    setThemedStyleSheet(titleLabel, u"QLabel { color: @TextFillColorPrimary; background: transparent; }"_s);
    auto *card = new QFrame(m_view);
    card->setObjectName(u"exampleCard"_s);
    setThemedStyleSheet(card, u"#exampleCard { background: @CardBackgroundFillColorDefault;"
                              " border: 1px solid @CardStrokeColorDefault; border-radius: 8px; }"_s);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    // The widget may arrive without a parent; from here on the card owns and deletes it.
    widget->setParent(card);
    cardLayout->addWidget(widget);
    m_layout->addWidget(titleLabel);
    m_layout->addSpacing(8);
    m_layout->addWidget(card);
    m_layout->addSpacing(24);
    return card;
}

int GalleryPage::contentHeight() const
{
    // The size hint, not the current height: widgetResizable stretches the view to the viewport,
    // so height() would overstate a short page.
    return m_view->sizeHint().height();
}
