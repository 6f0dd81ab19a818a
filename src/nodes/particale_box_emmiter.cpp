#include "nodes/particale_box_emmiter.h"

// The box emitter shares the point emitter's data, defaults and scene-file keys; only its
// spawn position differs.
