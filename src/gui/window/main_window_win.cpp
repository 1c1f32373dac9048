/*
 * Gives the window its background material on Windows, as planned from the setting and the
 * system's light or dark state. It runs again on theme changes, so it must work over an earlier
 * effect.
 */
#include "core/settings/config.h"
#include "gui/window/background_effect.h"
#include "gui/window/main_window.h"
#include "kit/platform/system_theme.h"
#include "kit/platform/window_effect.h"

void MainWindow::applyBackgroundEffectByCfg()
{
    const WId window = winId();
    // The old material goes first; for None this is all that happens.
    WindowEffect::removeBackgroundEffect(window);
    const BackgroundEffectPlan plan = backgroundEffectPlan(cfg.get(cfg.backgroundEffect).toString(), systemIsDark());
    switch (plan.material) {
    case BackgroundEffectPlan::Material::Acrylic:
        WindowEffect::setAcrylicEffect(window, plan.tint);
        break;
    case BackgroundEffectPlan::Material::Mica:
        WindowEffect::setMicaEffect(window, plan.dark, plan.alternate);
        // This extra attribute applies to Mica plans only.
        if (plan.transientBackdrop)
            WindowEffect::setWindowAttribute(window, systemBackdropTypeAttribute, transientWindowBackdrop);
        break;
    case BackgroundEffectPlan::Material::Aero:
        WindowEffect::setAeroEffect(window);
        break;
    case BackgroundEffectPlan::Material::None:
        break;
    }
}
