/*
 * Passes the ending of the splash to the kit's timed fade.
 */
#include "gui/window/custom_splash_screen.h"

void CustomSplashScreen::finish()
{
    fadeOut(200);
}
