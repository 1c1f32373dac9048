#pragma once

#include "kit/widgets/push_setting_card.h"

// A push-button setting card whose button is in the accent colour.
class PrimaryPushSettingCard : public PushSettingCard
{
    Q_OBJECT

public:
    PrimaryPushSettingCard(const QString &buttonText, FluentIcon icon, const QString &title,
                           const QString &content = {}, QWidget *parent = nullptr);
};
