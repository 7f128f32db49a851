// The offset module: BRepOffsetAPI_MakeOffsetShape's offset by join behind the C entry of
// psk_offset.h. Shapes cross the border as the OpenCASCADE records both sides share.
#include "platform/psk_offset/psk_offset.h"

#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffset_Mode.hxx>
#include <GeomAbs_JoinType.hxx>
#include <TopoDS_Shape.hxx>

extern "C" __attribute__((visibility("default"))) int psk_offset_by_join(const TopoDS_Shape* shape, double distance,
                                                                         double join_tolerance, TopoDS_Shape* result)
{
    try {
        BRepOffsetAPI_MakeOffsetShape offset;
        offset.PerformByJoin(*shape, distance, join_tolerance, BRepOffset_Skin, false, false, GeomAbs_Arc);
        if (!offset.IsDone()) return 0;
        *result = offset.Shape();
        return 1;
    } catch (...) {
        return 0;
    }
}
