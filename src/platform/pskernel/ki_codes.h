// Codes of the solid-kernel stand-in: entity classes, body, curve and surface types, list types,
// states, check fault codes and ifails. Codes the callers rely on are fixed; the rest are this
// stand-in's own choice (listed in the folder's README).
#pragma once

// Classes (ENENTY, IDCOEN, CRTOBY, PK_ENTITY_ask_class).
constexpr int PSK_CLASS_TOPOLOGY = 5000;
constexpr int PSK_CLASS_VERTEX = 5001;
constexpr int PSK_CLASS_EDGE = 5002;
constexpr int PSK_CLASS_LOOP = 5003;
constexpr int PSK_CLASS_FACE = 5004;
constexpr int PSK_CLASS_SHELL = 5005;
constexpr int PSK_CLASS_BODY = 5006;
constexpr int PSK_CLASS_INSTANCE = 5007;
constexpr int PSK_CLASS_ASSEMBLY = 5008;
// Fins tie edges to loops: the body check goes from an edge's first fin to the owning loop and
// from there to the face.
constexpr int PSK_CLASS_FIN = 5010;
constexpr int PSK_CLASS_GEOMETRY = 2000;
constexpr int PSK_CLASS_POINT = 2001;
constexpr int PSK_CLASS_CURVE = 2002;
constexpr int PSK_CLASS_SURFACE = 2003;
constexpr int PSK_CLASS_TRANSFORM = 2004;
constexpr int PSK_CLASS_ATTRIBUTE = 2005;
// A live tag is not enough for CREATT; the record must also have this class.
constexpr int PSK_CLASS_ATTDEF = 2006;
// The class of a list record, whatever it holds. CRATDF tests for this class and not for the list
// types below.
constexpr int PSK_CLASS_LIST = 10000;

// List types.
constexpr int PSK_LIST_INT = 10001;
constexpr int PSK_LIST_REAL = 10002;
// CHCKEN returns entities and positions as tag lists, but its fault codes as an integer list.
constexpr int PSK_LIST_TAG = 10003;

// Body types.
constexpr int PSK_BODY_SOLID = 5601;
// Solids and sheets are the only types OFFABY accepts; others give PSK_CANT_DO.
constexpr int PSK_BODY_SHEET = 5602;
constexpr int PSK_BODY_WIRE = 5603;
// The body check stops after the record checks for this type and does not realise the body.
constexpr int PSK_BODY_MINIMUM = 5604;
// Once one face of such a body has a surface, the check passes over faces without one.
constexpr int PSK_BODY_GENERAL = 5605;

// Curve types (OUTCUR).
constexpr int PSK_CURVE_LINE = 3001;
constexpr int PSK_CURVE_CIRCLE = 3002;
constexpr int PSK_CURVE_ELLIPSE = 3003;
constexpr int PSK_CURVE_INTERSECTION = 3004;
constexpr int PSK_CURVE_BSPLINE = 3005;
constexpr int PSK_CURVE_SP = 3006;
constexpr int PSK_CURVE_TRIMMED = 3009;

// Surface types.
constexpr int PSK_SURF_PLANE = 4001;
constexpr int PSK_SURF_CYLINDER = 4002;
constexpr int PSK_SURF_CONE = 4003;
constexpr int PSK_SURF_SPHERE = 4004;
constexpr int PSK_SURF_TORUS = 4005;
constexpr int PSK_SURF_BSPLINE = 4006;
constexpr int PSK_SURF_SWEPT = 4007;
constexpr int PSK_SURF_SPUN = 4008;
constexpr int PSK_SURF_RULED = 4009;

constexpr int PSK_PROP_PERIODIC = 13701;

// CRTOBY kinds and states.
constexpr int PSK_TOPOL_SOLID = 15201;
constexpr int PSK_TOPOL_SHEET = 15202;
constexpr int PSK_TOPOL_WIRE = 15203;
constexpr int PSK_CRTOBY_OK = 15101;
constexpr int PSK_CRTOBY_BAD_BODY = 15102;
constexpr int PSK_CRTOBY_DUPLICATE_ID = 15103;
constexpr int PSK_CRTOBY_UNDEFINED_CHILD = 15104;
constexpr int PSK_CRTOBY_DUPLICATE_CHILD = 15105;
constexpr int PSK_CRTOBY_WRONG_CHILD = 15106;
constexpr int PSK_CRTOBY_FEW_CHILDREN = 15107;
constexpr int PSK_CRTOBY_MANY_CHILDREN = 15108;
constexpr int PSK_CRTOBY_WRONG_PARENT = 15109;
constexpr int PSK_CRTOBY_FEW_PARENTS = 15110;
constexpr int PSK_CRTOBY_MANY_PARENTS = 15111;
constexpr int PSK_CRTOBY_BAD_LOOP = 15113;
constexpr int PSK_CRTOBY_CONNECTED_SHELLS = 15114;
constexpr int PSK_CRTOBY_DISJOINT_SHELL = 15115;
constexpr int PSK_CRTOBY_NON_MANIFOLD = 15116;

// CRTSFA states, MENDEN and CRSOFA states.
constexpr int PSK_CRTSFA_OK = 16401;
constexpr int PSK_CRTSFA_REDUNDANT = 16402;
constexpr int PSK_CRTSFA_GAP = 16403;
constexpr int PSK_CRTSFA_SELF_INT = 16404;
constexpr int PSK_CRTSFA_BAD_LOOPS = 16405;
constexpr int PSK_CRTSFA_OTHER = 16406;
constexpr int PSK_MENDED = 15501;
// Set by MENDEN before it tries to heal, so it stands whenever realising, fixing or validating
// fails.
constexpr int PSK_NOT_MENDED = 15502;
constexpr int PSK_CRSOFA_OK = 13401;
constexpr int PSK_CRSOFA_FAILED = 13402;

// Mass-property options.
constexpr int PSK_MASS_AREA_VOLUME = 14002;
constexpr int PSK_MASS_WITH_CENTRE = 14003;

// Attribute classes and field types.
constexpr int PSK_ATTCLASS_SINGLE = 5801;
// What CRATDF uses when no class key is given. CREATT limits only PSK_ATTCLASS_SINGLE, so this
// class and the next behave alike there.
constexpr int PSK_ATTCLASS_MULTI = 5806;
constexpr int PSK_ATTCLASS_MULTI_TRANSFER = 5807;
constexpr int PSK_FIELD_INT = 5901;
constexpr int PSK_FIELD_REAL = 5902;
constexpr int PSK_FIELD_STRING = 5903;
constexpr int PSK_ATTKEY_OWNERS = 14201;
constexpr int PSK_ATTKEY_FIELDS = 14202;
constexpr int PSK_ATTKEY_CLASS = 14203;

// Assemblies.
constexpr int PSK_ASSEMBLY_TYPE = 5051;
constexpr int PSK_RELATION_INSTANCE = 5071;

// Check fault codes (CHCKEN, PK_BODY_check).
constexpr int PSK_FAULT_INSIDE_OUT = 13801;
// Reported when the body cannot be realised or its analysis does not finish.
constexpr int PSK_FAULT_CORRUPT = 13802;
// Comes from two places: a record without geometry, or the analyser missing a curve or surface on
// the realised shape.
constexpr int PSK_FAULT_NO_GEOM = 13803;
constexpr int PSK_FAULT_FACE_SELF_INT = 13804;
constexpr int PSK_FAULT_GEOM_SELF_INT = 13805;
constexpr int PSK_FAULT_DEGENERATE = 13806;
// The geometry exists but is of the wrong class, for example a face whose tag leads to a curve
// (2002) instead of a surface (2003).
constexpr int PSK_FAULT_BAD_GEOM_TAG = 13808;
constexpr int PSK_FAULT_CHECK_FAIL = 13812;
constexpr int PSK_FAULT_FACE_FACE = 13816;
constexpr int PSK_FAULT_EDGE_OPEN = 13817;
// One of three tolerance faults, with 13822 and 13823. When any of them is present, the body check
// drops codes 13801, 13812, 13826 and 13833 as consequences.
constexpr int PSK_FAULT_VERTEX_NOT_ON_CURVE = 13818;
// Raised both for edges that realisation itself reports and for an invalid parameter range found
// by the analyser.
constexpr int PSK_FAULT_EDGE_REVERSED = 13819;
constexpr int PSK_FAULT_VERTEX_NOT_ON_SURFACE = 13822;
constexpr int PSK_FAULT_EDGE_NOT_ON_SURFACE = 13823;
constexpr int PSK_FAULT_BAD_LOOPS = 13826;
constexpr int PSK_FAULT_BAD_SHELLS = 13828;
constexpr int PSK_FAULT_SHELL_TOPOL_GEOM = 13833;

// ifails.
constexpr int PSK_OK = 0;
constexpr int PSK_ROLLBACK_NO_MARK = 1;
// Also returned for a live tag of the wrong class, such as a face given where a body is expected.
constexpr int PSK_DEAD_TAG = 22;
constexpr int PSK_ROTATION_TOO_SMALL = 32;
constexpr int PSK_MERGE_NOTHING = 48;
constexpr int PSK_FILE_NOT_FOUND = 58;
constexpr int PSK_BAD_GEOM_TOPOL = 105;
constexpr int PSK_BAD_PARAMETER = 120;
constexpr int PSK_ORDER_LT_2 = 132;
constexpr int PSK_SU_SELF_INTERSECT = 141;
// OFFABY passes this to psk_guard as well, so it covers a refused body type, an offset that fails
// and a result that is not valid.
constexpr int PSK_CANT_DO = 157;
// CREATT gives this for an owner class the definition does not allow and for a second attribute of
// a single-valued definition.
constexpr int PSK_BAD_ATTRIBUTE = 357;
constexpr int PSK_INVALID_BODIES = 546;
constexpr int PSK_NON_MANIFOLD = 547;
constexpr int PSK_BAD_SURFACE = 914;
constexpr int PSK_NOT_ON_SURFACE = 915;
constexpr int PSK_FILE_CORRUPT = 922;
constexpr int PSK_RADIUS_EQ_0 = 925;
constexpr int PSK_FILE_NEWER = 936;
constexpr int PSK_FILE_SCHEMA = 970;
constexpr int PSK_ENDS_WRONG_ORDER = 961;
constexpr int PSK_BAD_KNOTS = 978;
constexpr int PSK_WRONG_NUMBER_KNOTS = 980;
constexpr int PSK_REPEATED_KNOTS = 983;
constexpr int PSK_BAD_ORDER = 987;
constexpr int PSK_INVALID_GEOMETRY = 999;
constexpr int PSK_EDGES_INTERSECT = 1031;
constexpr int PSK_BODIES_DONT_KNIT = 1041;
constexpr int PSK_BAD_TOLERANCE = 1043;
constexpr int PSK_DUPLICATE_ITEM = 1059;
constexpr int PSK_UNSUITABLE_LOOP = 1061;
constexpr int PSK_FAILED_TO_CREATE_SP = 1063;
constexpr int PSK_TOLERANCES_TOO_TIGHT = 1064;
// Has the same value as PSK_ROLLBACK_NO_MARK, so an ifail of 1 does not tell them apart and one
// switch cannot have a case for both.
constexpr int PSK_BAD_MARK = 1;
constexpr int PSK_REPAIR_NOTHING_TO_DO = 24600;
constexpr int PSK_REPAIR_FAILED = 24601;
// The status of a shell repair that mended everything: the stand-in's own choice.
constexpr int PSK_REPAIR_DONE = 24603;

// Session precision (kernel units): default tolerance of vertices and edges; SETLEN refuses less.
constexpr double PSK_SESSION_PRECISION = 1e-7;
// Most points OUCOCU hands back in one polyline; more gives 1064.
constexpr int PSK_MAX_SAMPLE_POINTS = 100000;
