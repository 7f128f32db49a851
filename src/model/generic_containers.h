// Small plain containers used across both programs for values that accumulate while a model
// is processed: unique strings, a string-to-string map, lists of integers, unsigned integers,
// pointers and shorts, and buffers of floats and integers in fixed-size blocks. They grow by
// blocks or nodes, never move a stored element, and find by linear walk (the map by a tree).
#pragma once

#include <cstdint>

// Set of unsigned integers in pages of 1,000.
class Generic_UInt_List {
public:
    Generic_UInt_List();
    ~Generic_UInt_List();
    Generic_UInt_List(const Generic_UInt_List&) = delete;
    Generic_UInt_List& operator=(const Generic_UInt_List&) = delete;

    int addTo(unsigned int value);        // 1 when added, 0 when held already or without room
    int contains(unsigned int value);     // 1 or 0
    unsigned int getItem(int index);      // 0 when the index is not below the count
    int getCount() { return count; }

    enum { page_size = 1000 };
private:
    struct Page {
        unsigned int values[page_size];
        Page* next;
        int used;
    };
    unsigned int maximum;
    unsigned int minimum;
    int page_count;
    int count;
    Page* first_page;
    Page* last_page;
};

// Set of strings (owned copies) in blocks of 20 slots; indexOf gives the order of adding.
class Generic_Char_List {
public:
    Generic_Char_List();
    ~Generic_Char_List();
    Generic_Char_List(const Generic_Char_List&) = delete;
    Generic_Char_List& operator=(const Generic_Char_List&) = delete;

    int addTo(const char* text);          // 1 when added; 0 for null, a held text or no room
    const char* getItem(int n);           // the n-th held text, or null
    int contains(const char* text);       // 1 or 0
    int indexOf(const char* text);        // block number x 20 + slot, or -1
    int clear();                          // 0 when empty, else 1
    int getCount() { return count; }

    enum { block_size = 20 };
private:
    struct Block {
        char* slots[block_size];
        Block* next;
        int full;   // kept for the layout, never set
    };
    Block* new_block();
    void free_blocks();
    int count;
    Block* first_block;
};

// Map from string to string (owned copies) in an unbalanced search tree.
class Generic_CharChar_Hash {
public:
    Generic_CharChar_Hash();
    ~Generic_CharChar_Hash();
    Generic_CharChar_Hash(const Generic_CharChar_Hash&) = delete;
    Generic_CharChar_Hash& operator=(const Generic_CharChar_Hash&) = delete;

    int addToHash(const char* key, const char* value);  // 1 when stored; 0 for null or a held key
    const char* getValue(const char* key);              // null when absent
    void listKeys(Generic_Char_List* list);             // left subtree, right subtree, node
    int getCount() { return count; }

private:
    struct Node {
        char* key;
        char* value;
        Node* left;
        Node* right;
    };
    static void delete_tree(Node* node);
    static void list_node_keys(Node* node, Generic_Char_List* list);
    Node* root;
    int count;
    int flag;   // unused
};

// List of ints.
class Generic_Int_List {
public:
    Generic_Int_List() : count(0), head(nullptr), tail(nullptr) {}
    ~Generic_Int_List();
    Generic_Int_List(const Generic_Int_List&) = delete;
    Generic_Int_List& operator=(const Generic_Int_List&) = delete;

    int add(int value);                   // 1, or 0 without room
    int getItem(int index);               // -1 when out of range
    int setItem(int index, int value);    // 1, or 0 when out of range
    int contains(int value);              // 1 or 0
    int getCount() { return count; }

private:
    struct Node { int value; Node* next; };
    Node* node_at(int index);
    int count;
    Node* head;
    Node* tail;
};

// List of pointers it does not own.
class Generic_Ptr_List {
public:
    Generic_Ptr_List() : count(0), head(nullptr), tail(nullptr) {}
    ~Generic_Ptr_List();
    Generic_Ptr_List(const Generic_Ptr_List&) = delete;
    Generic_Ptr_List& operator=(const Generic_Ptr_List&) = delete;

    int add(void* pointer);               // 1, or 0 without room
    void* getItem(int index);             // null when out of range
    int getCount() { return count; }

private:
    struct Node { void* pointer; Node* next; };
    int count;
    Node* head;
    Node* tail;
};

// List of 16-bit values with a 16-bit count.
class Generic_Short_Buffer {
public:
    Generic_Short_Buffer() : count(0), head(nullptr), tail(nullptr) {}
    ~Generic_Short_Buffer();
    Generic_Short_Buffer(const Generic_Short_Buffer&) = delete;
    Generic_Short_Buffer& operator=(const Generic_Short_Buffer&) = delete;

    int add(int16_t value);               // 1, or 0 without room
    int get(int index);                   // the value sign-extended, -1 when out of range
    int getCount() { return count; }

private:
    struct Node { int16_t value; Node* next; };
    uint16_t count;
    Node* head;
    Node* tail;
};

// Floats in blocks of 1,000; unused slots read -1.0.
class Generic_Float_Buffer {
public:
    Generic_Float_Buffer();
    ~Generic_Float_Buffer();
    Generic_Float_Buffer(const Generic_Float_Buffer&) = delete;
    Generic_Float_Buffer& operator=(const Generic_Float_Buffer&) = delete;

    int add(float value);                 // 1, or 0 without room
    float get(int index);                 // -1.0 when out of range
    int getCount() { return count; }

private:
    struct ListBlock {
        float* values;
        ListBlock* next;
        int full;
    };
    ListBlock* new_block();
    int count;
    int block_size;
    ListBlock* first_block;
};

// Ints in fixed-size blocks; item i lies in block i / size, slot i % size.
class Generic_Int_Block_Storage {
public:
    int add(int value);                   // 1, or 0 without room
    int get(int index);                   // -1 when out of range
    void clear();                         // frees every block
    int getCount() { return count; }

protected:
    explicit Generic_Int_Block_Storage(int block_size);
    ~Generic_Int_Block_Storage();
    Generic_Int_Block_Storage(const Generic_Int_Block_Storage&) = delete;
    Generic_Int_Block_Storage& operator=(const Generic_Int_Block_Storage&) = delete;

private:
    struct Block { int* values; Block* next; };
    void split_block_index(int index, int* block, int* slot);
    int block_size;
    int count;
    Block* first_block;
    Block* last_block;
};

class Generic_Int_Block_List : public Generic_Int_Block_Storage {
public:
    Generic_Int_Block_List() : Generic_Int_Block_Storage(1000) {}
};

class Generic_Int_Block_List250 : public Generic_Int_Block_Storage {
public:
    Generic_Int_Block_List250() : Generic_Int_Block_Storage(250) {}
};
