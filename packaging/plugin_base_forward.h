#pragma once

// Plugins written against this path keep building; new ones include "core/plugins/plugin_base.h".
#include "core/plugins/plugin_base.h"
