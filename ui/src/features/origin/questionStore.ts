// The folder question as the views see it: the question waiting, and whether
// its card is open (it opens once the user is not busy elsewhere).
import { create } from "zustand";
import type { Question } from "./question";

export const useFolderQuestion = create<{ question: Question | null; open: boolean }>(() => ({ question: null, open: false }));
