#pragma once

#include "kit/widgets/setting_card.h"

#include <QUrl>

class HyperlinkButton;

// A setting card with a link button that opens url in the default browser.
class HyperlinkCard : public SettingCard
{
    Q_OBJECT

public:
    HyperlinkCard(const QUrl &url, const QString &linkText, FluentIcon icon, const QString &title,
                  const QString &content = {}, QWidget *parent = nullptr);

    HyperlinkButton *linkButton() const { return m_linkButton; }

private:
    HyperlinkButton *m_linkButton;
};
