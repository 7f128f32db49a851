// The run's selection sets live with the JT geometry writer, the lowest library that adds
// members to them; this header keeps the structure writer's include path.
#pragma once

#include "jtout/geometry/selection_sets.h"
