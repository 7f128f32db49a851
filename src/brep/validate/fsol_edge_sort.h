// The sides of the facet loops of a facetted solid, split by the direction in which they are
// traversed and sorted, so that the side of one facet can be matched with the side of its
// neighbour that runs the other way.
#pragma once

struct fsol;

// Every side (previous point, point) of every facet loop, taken cyclically from the loop's
// last point: a side with previous < point goes to the forward list, one with previous > point
// to the backward list, both stored as (smaller, larger) and sorted by (smaller, larger). The
// pair and key arrays hold room for twice the number of loop entries of the solid (the keys
// end as each sorted side's smaller index). Counts are numbers of pairs. 0, or -1 after
// "Sorting error - facet %d uses point %d twice\n" for a side whose ends are one point, or
// after "Sorting error - facet %d uses point %d outside the solid\n" for an index that is no
// point of the solid.
int sort_fsol_facet_edges(const fsol* s, int npoints, int nfacets, int* forward_pairs, int* forward_keys,
                          int* backward_pairs, int* backward_keys, int* nforward, int* nbackward);
