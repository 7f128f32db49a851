// Root of the JT toolkit stand-in's object model: entity type ids, reference counting and the
// toolkit's error log. Every toolkit object is a JtkEntity made by JtkEntityFactory; owners take a
// reference when an object is added or set on them and drop it when they let it go or die.
// Bad use (a null where an object is expected, a cycle, a failed write) is reported to the error
// log and answered with a failure result; it never crashes.
#pragma once

#include <string>
#include <vector>

// Entity type ids (`JtkEntity::TypeID`). The numbers 7, 9, 22, 23, 24, 36 and 39 are the ones
// callers test by value; the rest are this toolkit's own.
enum JtkEntityTypeID {
  JtkENTITY = 1,
  JtkREFCOUNTED = 2,
  JtkHIERARCHY = 3,
  JtkUNITHIERARCHY = 4,
  JtkBREP = 5,
  JtkTOPOLOGY = 6,
  JtkREGION = 7,
  JtkSHELL = 8,
  JtkFACE = 9,
  JtkLOOP = 10,
  JtkCOEDGE = 11,
  JtkEDGE = 12,
  JtkCURVE = 13,
  JtkXYZCURVE = 14,
  JtkUVCURVE = 15,
  JtkNURBSSURFACE = 16,
  JtkSHAPE = 19,
  JtkTRISTRIPSET = 20,
  JtkVERTEXPOOL = 21,
  JtkPOINTSET = 22,
  JtkLINESTRIPSET = 23,
  JtkPOLYGONSET = 24,
  JtkCYLINDERSET = 25,
  JtkTESSGROUP = 26,
  JtkTESSASSOCIATION = 27,
  JtkTEXIMAGE = 28,
  JtkTEXIMAGEDESCRIPTION = 29,
  JtkATTRIB = 30,
  JtkMATERIAL = 31,
  JtkTRANSFORM = 32,
  JtkPROPERTY = 33,
  JtkASSEMBLY = 35,
  JtkPART = 36,
  JtkINSTANCE = 37,
  JtkWIRE = 39,
  JtkLAYER = 40,
  JtkLAYERFILTER = 41,
  JtkLAYERMANAGER = 42,
  JtkREFERENCESET = 43,
  JtkREFERENCESETMANAGER = 44,
  JtkENTITYLIST = 45,
  JtkPARTTABLE = 46,
  JtkENTITYTABLE = 47,
  JtkFAULT = 48,
  JtkCONFIG = 49,
  JtkCADEXPORTER = 50,
  JtkCADIMPORTER = 51,
  JtkMOTIONEXPORTER = 52,
  JtkREFERENCE = 53,
  JtkPMIREFERENCE = 54,
  JtkREFERENCELINK = 55,
  JtkPMIENTITY = 60,
  JtkPMIGLYPHSETTABLE = 61,
};

// Reference-counted base. A new object holds no reference; whoever keeps it takes one.
class JtkRefCounted {
 public:
  JtkRefCounted();
  virtual ~JtkRefCounted();
  JtkRefCounted(const JtkRefCounted&) = delete;
  JtkRefCounted& operator=(const JtkRefCounted&) = delete;

  // Takes a reference.
  void ref();
  // Drops a reference; deletes the object when none is left. Returns the count left.
  int unref();
  // Drops a reference without ever deleting (hand-over to a caller that takes its own).
  int unrefNoDelete();
  int refCount() const { return ref_count_; }

 private:
  friend struct JtkRegistry;
  int ref_count_ = 0;
  JtkRefCounted* reg_prev_ = nullptr;  // every live object is on one list, so that the
  JtkRefCounted* reg_next_ = nullptr;  // toolkit's shut-down frees what callers leaked
};

class JtkEntity : public JtkRefCounted {
 public:
  typedef int TypeID;
  // Exact type of the object.
  virtual int typeID() const = 0;
  // True when the object is of the given type or one of its base types.
  virtual bool isOfType(int type_id) const;
  // Sub-type test: JtkREFCOUNTED (2) and JtkENTITY (1) hold for every toolkit object.
  bool isOfSubType(int sub_type) const { return sub_type == JtkREFCOUNTED || sub_type == JtkENTITY; }
};

// Helpers that keep owner code short: take a reference on a non-null object, and drop one.
inline void jtk_take(JtkRefCounted* o) { if (o) o->ref(); }
void jtk_drop(JtkRefCounted* o);   // no-op while the toolkit is shutting down

// Toolkit error log: one line per bad use. Callers and tests read it; nothing is printed.
void jtk_report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& jtk_error_log();
void jtk_clear_error_log();

// Number of live toolkit objects (leak checks in tests).
int jtk_live_entity_count();
// Deletes every live object regardless of references (toolkit shut-down).
void jtk_delete_all_entities();
