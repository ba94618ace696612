; run_greet on SCI0.
SCI_BASE = 0xb0
	.include "run_greet.s"
