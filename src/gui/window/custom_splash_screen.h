#pragma once

#include "kit/window/splash_screen.h"

// The splash of the main window; finish() lets it fade out instead of vanishing.
class CustomSplashScreen : public SplashScreen
{
    Q_OBJECT

public:
    using SplashScreen::SplashScreen;

    // Fades out over 200 ms, then deletes itself. Returns at once.
    void finish() override;
};
