// The material-mapping file: an XML material database read into a map from GUMID (global
// material identifier) to material name, taking only the mappings of one application.
#pragma once

#include "model/generic_containers.h"

class GumidMap {
public:
    // Copies both texts (either may be null); the map starts empty.
    GumidMap(const char* path, const char* application);
    ~GumidMap();
    GumidMap(const GumidMap&) = delete;
    GumidMap& operator=(const GumidMap&) = delete;

    char* xml_path;
    char* current_gumid;
    char* application;
    int in_application;
    int current_element;     // 0 none, 1 AdvancedMaterialDB, 2 MaterialMapping, 3 Mapping
    Generic_CharChar_Hash gumids;
};

// Parses the file into the map (the document is never allowed to load external entities or
// DTDs). 1 when parsed, else 0 with the reason reported.
int ParseGumidXml(GumidMap* reader);
// Newly allocated GUMID of the material name (compared ignoring ASCII case; the first GUMID
// in key order wins), or null with "Failed to find GUMID for Material \"%s\"\n" (ERROR).
char* lookup_gumid(GumidMap* reader, const char* material_name);
