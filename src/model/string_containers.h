// String containers shared across the translator: an owned string, a linked list of
// owned strings, a list of owned strings kept in blocks of 1,000, and a paged table of
// integer pairs (the run-wide map from entity ids to JT parts). Plain classes without
// virtual operations; a failed allocation is reported by the result or, for the pair
// table, by a message on standard output that names the class and the operation.
#pragma once

// An owned, terminated character array. `size` counts the terminator; 0 means empty
// (and then no array is held).
class Generic_Str {
public:
    Generic_Str();
    explicit Generic_Str(const char* text);   // a null text gives the empty string
    Generic_Str(const Generic_Str& other);
    ~Generic_Str();
    Generic_Str& operator=(const Generic_Str& other);

    // The text, null when the string is empty.
    const char* text() const { return chars; }
    // Appends a copy of `text`; a null text changes nothing. When no room can be had the
    // string is left as it was.
    void append(const char* text);
    // Number of characters before the terminator.
    int length() const { return size > 0 ? size - 1 : 0; }
    // 1 when the string holds no array.
    int is_empty() const { return size == 0 ? 1 : 0; }

private:
    char* chars;
    int size;
};

// Base of the lists whose first field is their item count; `count` reads it.
class Generic_Counted_List {
public:
    int count() const { return item_count; }

protected:
    Generic_Counted_List() : item_count(0) {}
    int item_count;
};

// Singly linked list of owned string copies, in insertion order.
class Generic_Str_List : public Generic_Counted_List {
public:
    Generic_Str_List();
    ~Generic_Str_List();
    Generic_Str_List(const Generic_Str_List&) = delete;
    Generic_Str_List& operator=(const Generic_Str_List&) = delete;

    // Adds a copy of `text` at the tail (head); 1 on success, 0 when no room can be had.
    int append(const char* text);
    int prepend(const char* text);
    // The text at `index`; null when the index, taken unsigned, is not below the count.
    const char* get(int index) const;
    // Position of the first item equal to `text` (exact comparison), -1 when absent.
    int index(const char* text) const;
    // All items in order with `separator` between them, items without text skipped;
    // null for an empty list. The result lives in one buffer shared by every list and
    // is replaced at the next call.
    const char* join(const char* separator) const;
    // Frees every item; the count becomes 0.
    void clear();

private:
    struct Node {
        char* text;
        Node* next;
    };
    Node* head;
    Node* tail;
};

// List of owned string copies in blocks of `STR_BLOCK_SIZE` slots; adding never moves
// a stored item. Item i lies in block i / STR_BLOCK_SIZE at slot i % STR_BLOCK_SIZE.
class Generic_Str_Block_List : public Generic_Counted_List {
public:
    static constexpr int STR_BLOCK_SIZE = 1000;

    Generic_Str_Block_List();
    ~Generic_Str_Block_List();
    Generic_Str_Block_List(const Generic_Str_Block_List&) = delete;
    Generic_Str_Block_List& operator=(const Generic_Str_Block_List&) = delete;

    // Adds a copy of `text`; 0 for a null text or when no room can be had, else 1.
    int add(const char* text);
    // The text at `index`; null when the index is not below the count.
    const char* get(int index) const;
    // Frees every text and every block; the count becomes 0.
    void clear();

private:
    struct Block {
        char* slots[STR_BLOCK_SIZE];
        Block* next;
    };
    static void split_block_index(int index, int* block_number, int* slot);
    Block* first;
    Block* last;
};

// Paged table of (key, value) integer pairs in insertion order. Equal keys are not
// merged: `find` returns the first pair added for a key.
class Generic_Int_Graph {
public:
    static constexpr int INT_GRAPH_PAGE_SIZE = 5000;

    Generic_Int_Graph();
    ~Generic_Int_Graph();
    Generic_Int_Graph(const Generic_Int_Graph&) = delete;
    Generic_Int_Graph& operator=(const Generic_Int_Graph&) = delete;

    // Appends the pair; 1 on success, 0 (after a message) when no page can be had.
    int addTo(int key, int value);
    // Stores the value of the first pair with `key` and returns 1; 0 when absent.
    int find(int key, int* value) const;
    int pair_count() const { return n_pairs; }

private:
    struct Page {
        int keys[INT_GRAPH_PAGE_SIZE];
        int values[INT_GRAPH_PAGE_SIZE];
        Page* next;
        int used;
    };
    static Page* new_page();
    int page_count;   // set to 1 at construction, kept for the record layout only
    int n_pairs;
    Page* first;
    Page* last;
};

// The run-wide map from geometry he_ids to the index of the JT part node holding them:
// filled by the JT geometry writer, read by the PMI writer. Constructed at start-up,
// destroyed at exit.
extern Generic_Int_Graph he_id_part_map;
