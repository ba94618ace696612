; count_polls with the count at the end of RAM, in a 64-byte block that holds
; no code: the CPU writes it through its direct window, not through the bus.
COUNT_ELSEWHERE = 1
count = 0xffff00
	.include "count_polls.s"
