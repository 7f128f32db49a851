// The clean-up pass of the remove-features option, called from the block passes. It lives in
// its own unit because the clean-up routine and the option's setting share one name.
#include "blockops/feature_cleanup.h"
#include "brep/validate/solid_block_passes.h"

int run_feature_cleanup(gco_block* block)
{
    return remove_features(block);
}
