/*
 * Adds a HyperlinkButton, created as the card's child, to a setting card; the button itself opens
 * the address.
 */
#include "kit/widgets/hyperlink_card.h"

#include "kit/widgets/hyperlink_button.h"

HyperlinkCard::HyperlinkCard(const QUrl &url, const QString &linkText, FluentIcon icon, const QString &title,
                             const QString &content, QWidget *parent)
    : SettingCard(icon, title, content, parent),
      m_linkButton(new HyperlinkButton(url, linkText, this))
{
    addWidget(m_linkButton);
}
