/*
 * Ends the splash screen by passing 200 to its fade-out.
 */
#include "app/view/custom_splash_screen.h"

void CustomSplashScreen::finish()
{
    fadeOut(200);
}
