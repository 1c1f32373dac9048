/*
 * Translates the effect's name into a plan of material and flags without touching a window. Names
 * are compared exactly, case included; an unknown one leaves the material at None, with dark still
 * set.
 */
#include "gui/window/background_effect.h"

using namespace Qt::StringLiterals;

BackgroundEffectPlan backgroundEffectPlan(const QString &effect, bool systemDark)
{
    BackgroundEffectPlan plan;
    plan.dark = systemDark;
    if (effect == u"Acrylic"_s) {
        plan.material = BackgroundEffectPlan::Material::Acrylic;
        // Both tints end in alpha 30, 48 of 255, so only the colour follows the theme.
        plan.tint = systemDark ? u"00000030"_s : u"F2F2F230"_s;
    } else if (effect == u"Mica"_s) {
        plan.material = BackgroundEffectPlan::Material::Mica;
    } else if (effect == u"MicaBlur"_s) {
        plan.material = BackgroundEffectPlan::Material::Mica;
        plan.transientBackdrop = true;
    } else if (effect == u"MicaAlt"_s) {
        plan.material = BackgroundEffectPlan::Material::Mica;
        plan.alternate = true;
    } else if (effect == u"Aero"_s) {
        plan.material = BackgroundEffectPlan::Material::Aero;
    }
    return plan;
}

bool isMicaFamily(const QString &effect)
{
    // These must stay the names that backgroundEffectPlan gives the Mica material.
    return effect == u"Mica"_s || effect == u"MicaBlur"_s || effect == u"MicaAlt"_s;
}
