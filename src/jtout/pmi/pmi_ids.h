// The run-wide PMI id: the id of the JT PMI entity made last. Every writer that creates a JT PMI
// entity raises it by one and gives the new entity that value; it is never reset during a run.
#pragma once

extern int pmi_id_counter;
