#pragma once

// The kit's theme mode. Auto follows the system.
enum class Theme { Light, Dark, Auto };
