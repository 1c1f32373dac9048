#pragma once

// The helpers the program's parts share, each in a file pair of its own topic: the request
// profile and proxy, the link probe and its naming rules, the readable size.
#include "app/common/file_name_methods.h"
#include "app/common/link_probe.h"
#include "app/common/proxy_resolution.h"
#include "app/common/readable_size.h"
#include "app/common/request_profile.h"
#include "app/common/response_headers.h"
#include "app/common/safe_file_name.h"
